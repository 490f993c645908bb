def evaluate(node=dfnNode):
    node.setOutPortValue("red", float("nan"))
    node.setOutPortValue("zero", 0.0)


dfnNode.registerOutPortFloat("red")
dfnNode.registerOutPortFloat("zero")
dfnNode.registerEvalCallback(evaluate)
