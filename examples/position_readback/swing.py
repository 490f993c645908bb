# Swings the sphere left and right, `reach` either side of the origin, once every `period`
# seconds: reads the run time from the in-port "time", writes the x coordinate to "x".
import math


def swing(node=dfnNode, reach=0.3, period=4.0):
    angle = 2.0 * math.pi * node.getInPortValue("time") / period
    node.setOutPortValue("x", reach * math.sin(angle))


dfnNode.registerInPortFloat("time")
dfnNode.registerOutPortFloat("x")
dfnNode.registerEvalCallback(swing)
