dfnNode.registerInPortFloat("time")
dfnNode.registerOutPortFloat("red")
raise RuntimeError("after the ports")
