# A link of a chain of Python nodes: passes its predecessor's value on.
def makeRelayCallback(node):
    def relayCallback():
        node.setOutPortValue("value", node.getInPortValue("in"))

    return relayCallback


dfnNode.registerInPortFloat("in")
dfnNode.registerOutPortFloat("value")
dfnNode.registerEvalCallback(makeRelayCallback(dfnNode))
