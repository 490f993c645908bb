# Declares the int in-port "count": no node of the system writes int ports.
dfnNode.registerInPortInt("count")
dfnNode.registerEvalCallback(lambda node=dfnNode: node.getInPortValue("count"))
