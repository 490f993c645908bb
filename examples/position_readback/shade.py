# Colours the sphere by where it is: reads the x coordinate of the sphere's reported position
# from the in-port "x" and blends from blue (x = -reach) to red (x = +reach). The ColorChanger
# behind this node clamps the channels, so positions further out stay fully red or blue.


def shade(node=dfnNode, reach=0.3):
    share = 0.5 + 0.5 * node.getInPortValue("x") / reach
    node.setOutPortValue("red", share)
    node.setOutPortValue("green", 0.2)
    node.setOutPortValue("blue", 1.0 - share)


dfnNode.registerInPortFloat("x")
for channel in ("red", "green", "blue"):
    dfnNode.registerOutPortFloat(channel)
dfnNode.registerEvalCallback(shade)
