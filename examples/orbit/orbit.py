# Moves the sphere on a circle around the origin, in the plane facing the camera: reads the run
# time in seconds from the in-port "time" and writes the point on the circle to the out-ports
# "x", "y" and "z".
import math


def setup(node, radius=0.25, period=4.0):
    # Everything the callback needs lives in this function, not at the top level: all Python
    # nodes share one namespace, and a later script could rebind a global such as RADIUS.
    node.registerInPortFloat("time")
    for name in ("x", "y", "z"):
        node.registerOutPortFloat(name)

    def evaluate():
        angle = 2.0 * math.pi * node.getInPortValue("time") / period
        node.setOutPortValue("x", radius * math.cos(angle))
        node.setOutPortValue("y", radius * math.sin(angle))
        node.setOutPortValue("z", 0.0)

    node.registerEvalCallback(evaluate)


# dfnNode stands for this node only while this script runs; setup() keeps it.
setup(dfnNode)
