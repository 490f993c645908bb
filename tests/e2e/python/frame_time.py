# Prints the run time of each evaluation, in 60ths of a second.
dfnNode.registerInPortFloat("time")
dfnNode.registerEvalCallback(lambda: print(round(dfnNode.getInPortValue("time") * 60)))
