# Declares the float in-port "x" and a callback that only reads it.
dfnNode.registerInPortFloat("x")
dfnNode.registerEvalCallback(lambda node=dfnNode: node.getInPortValue("x"))
