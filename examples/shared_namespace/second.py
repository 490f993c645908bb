# The second of two Python nodes: wave() and PERIOD come from first.py, which ran before this
# script in the same namespace. Here dfnNode names this node again.


def evaluate_green_blue(node=dfnNode):
    time = node.getInPortValue("time")
    node.setOutPortValue("green", wave(time, 1.0 / 3.0))
    node.setOutPortValue("blue", wave(time, 2.0 / 3.0))


dfnNode.registerInPortFloat("time")
dfnNode.registerOutPortFloat("green")
dfnNode.registerOutPortFloat("blue")
dfnNode.registerEvalCallback(evaluate_green_blue)
