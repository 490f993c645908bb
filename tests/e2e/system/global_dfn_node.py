# The mistake: dfnNode is looked up when the callback runs, not when the script runs.
def evaluate():
    dfnNode.setOutPortValue("red", 1.0)


dfnNode.registerOutPortFloat("red")
dfnNode.registerEvalCallback(evaluate)
