# Reads "random", which no edge of the graph feeds.
dfnNode.registerInPortFloat("random")
dfnNode.registerEvalCallback(lambda: dfnNode.getInPortValue("random"))
