# Fades the sphere from one random hue to the next. Every `hold` seconds the number on the
# in-port "random" (0 to 1, from a RandomNumber node) becomes the next hue; in between, the colour
# moves smoothly from the last hue to the new one. Writes the channels to "red", "green", "blue".
import colorsys


def setup(node, hold=1.0, saturation=0.8):
    node.registerInPortFloat("time")
    node.registerInPortFloat("random")
    for channel in ("red", "green", "blue"):
        node.registerOutPortFloat(channel)

    # The callback's memory from one evaluation to the next.
    state = {"step": None, "from": None, "to": None}

    def evaluate():
        time = node.getInPortValue("time")
        step = int(time // hold)
        if step != state["step"]:
            target = colorsys.hsv_to_rgb(node.getInPortValue("random"), saturation, 1.0)
            state["from"] = state["to"] if state["to"] is not None else target
            state["to"] = target
            state["step"] = step
        fraction = (time - step * hold) / hold
        smooth = fraction * fraction * (3.0 - 2.0 * fraction)
        for channel, start, end in zip(("red", "green", "blue"), state["from"], state["to"]):
            node.setOutPortValue(channel, start + (end - start) * smooth)

    node.registerEvalCallback(evaluate)


setup(dfnNode)
