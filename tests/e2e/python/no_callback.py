# Ports, but no evaluation callback.
dfnNode.registerOutPortFloat("out")
