dfnNode.registerInPortFloat("time")
dfnNode.registerEvalCallback(lambda node=dfnNode: node.getInPortValue("time"))
print("script ran")
