# The head of a chain of Python nodes: a value that moves with every evaluation.
def makeSourceCallback(node):
    state = [0]

    def sourceCallback():
        state[0] = (state[0] + 1) % 100
        node.setOutPortValue("value", state[0] / 100.0)

    return sourceCallback


dfnNode.registerOutPortFloat("value")
dfnNode.registerEvalCallback(makeSourceCallback(dfnNode))
