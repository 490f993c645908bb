# Pulses the sphere's colour: dark red at the start of each period, bright red half-way through.
# Reads the run time from the in-port "time" and writes the out-ports "red", "green", "blue".
import math

PERIOD = 1.0


# The node is kept in a default argument: when the callback runs, the global dfnNode names
# whichever Python node was built last, which need not be this one. PERIOD, too, is read once,
# here, because a later script could rebind the global.
def pulse(node=dfnNode, period=PERIOD):
    level = 0.5 - 0.5 * math.cos(2.0 * math.pi * node.getInPortValue("time") / period)
    node.setOutPortValue("red", 0.2 + 0.8 * level)
    node.setOutPortValue("green", 0.1 * level)
    node.setOutPortValue("blue", 0.1 * level)


dfnNode.registerInPortFloat("time")
for channel in ("red", "green", "blue"):
    dfnNode.registerOutPortFloat(channel)
dfnNode.registerEvalCallback(pulse)
