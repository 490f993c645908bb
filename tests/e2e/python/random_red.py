# Red follows the random number on the in-port "random", lifted from [0, 1] into [0.5, 1]; green
# and blue stay at 0.125. Prints every red value it writes as the trace shows it: in single
# precision with nine significant digits.
import struct

dfnNode.registerInPortFloat("random")
for channel in ("red", "green", "blue"):
    dfnNode.registerOutPortFloat(channel)


def evaluate(node=dfnNode):
    red = 0.5 + 0.5 * node.getInPortValue("random")
    node.setOutPortValue("red", red)
    node.setOutPortValue("green", 0.125)
    node.setOutPortValue("blue", 0.125)
    print("%.9g" % struct.unpack("f", struct.pack("f", red))[0])


dfnNode.registerEvalCallback(evaluate)
