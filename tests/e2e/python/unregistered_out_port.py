# Writes "redd", a misspelling of the out-port it registered. What it printed before still
# arrives.
dfnNode.registerOutPortFloat("red")


def evaluate():
    print("evaluating")
    dfnNode.setOutPortValue("redd", 1.0)


dfnNode.registerEvalCallback(evaluate)
