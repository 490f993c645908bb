# The callback divides by zero.
dfnNode.registerOutPortFloat("red")


def evaluate():
    dfnNode.setOutPortValue("red", 1 / 0)


dfnNode.registerEvalCallback(evaluate)
