# Reads "speed", which it never registered.
dfnNode.registerInPortFloat("random")
dfnNode.registerEvalCallback(lambda: dfnNode.getInPortValue("speed"))
