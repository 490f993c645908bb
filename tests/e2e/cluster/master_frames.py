# Writes "frame N" to the master's standard output in every frame, so that a test can tell when
# frames went by after its input events; the picture does not change.
import os
import sys


def setup(node):
    node.registerInPortFloat("time")
    state = {"frame": 0}

    def evaluate():
        if os.environ.get("OMPI_COMM_WORLD_RANK") == "0":
            sys.stdout.write("frame %d\n" % state["frame"])
            sys.stdout.flush()
        state["frame"] += 1

    node.registerEvalCallback(evaluate)


setup(dfnNode)
