# Writes a number as text.
dfnNode.registerOutPortFloat("red")
dfnNode.registerEvalCallback(lambda: dfnNode.setOutPortValue("red", "0.5"))
