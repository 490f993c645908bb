# The first of two Python nodes. Every Python node's script runs in the one shared namespace, so
# what this script defines at the top level stays there for the scripts that run after it:
# second.py uses wave() without defining it.
import math

PERIOD = 3.0


def wave(time, phase=0.0):
    """Runs from 0 up to 1 and back to 0 once every PERIOD seconds, shifted by phase periods."""
    return 0.5 - 0.5 * math.cos(2.0 * math.pi * (time / PERIOD + phase))


# The default argument keeps this node. The global dfnNode is rebound for each Python node, so
# when this callback runs it names the second node, which has no out-port "red": looking it up
# there would end the program with
#   PyDfnNode::pySetOutPortValue(): Port name "red" not registered!
def evaluate_red(node=dfnNode):
    node.setOutPortValue("red", wave(node.getInPortValue("time")))


dfnNode.registerInPortFloat("time")
dfnNode.registerOutPortFloat("red")
dfnNode.registerEvalCallback(evaluate_red)
