# Stops rank 2 in frame 5, as a crash (STOP=kill) or a hang (STOP=hang) would.
import os
import signal
import time


def setup(node):
    node.registerInPortFloat("time")
    node.registerOutPortFloat("out")
    state = {"frame": 0}

    def evaluate():
        if state["frame"] == 5 and os.environ.get("OMPI_COMM_WORLD_RANK") == "2":
            if os.environ.get("STOP") == "kill":
                os.kill(os.getpid(), signal.SIGKILL)
            time.sleep(3600)
        node.setOutPortValue("out", float(state["frame"]))
        state["frame"] += 1

    node.registerEvalCallback(evaluate)


setup(dfnNode)
