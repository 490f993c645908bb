# Red follows the run time (a float); green and blue are written as ints.
def evaluate(node=dfnNode):
    node.setOutPortValue("red", node.getInPortValue("time"))
    node.setOutPortValue("green", 1)
    node.setOutPortValue("blue", 0)


dfnNode.registerInPortFloat("time")
for name in ("red", "green", "blue"):
    dfnNode.registerOutPortFloat(name)
dfnNode.registerEvalCallback(evaluate)
