# One read and one write per evaluation. The benchmark builds the same callback over a stand-in
# object with makePortCallback, to compare with two trivial bound methods.
def makePortCallback(node):
    def portCallback():
        node.setOutPortValue("out", node.getInPortValue("in"))

    return portCallback


dfnNode.registerInPortFloat("in")
dfnNode.registerOutPortFloat("out")
dfnNode.registerEvalCallback(makePortCallback(dfnNode))
