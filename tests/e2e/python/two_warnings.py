# Two in-ports, of which the graph feeds one, and no evaluation callback.
dfnNode.registerInPortFloat("time")
dfnNode.registerInPortInt("count")
