# Diverges on purpose: red grows by 0.125 a frame, and from frame 5 on it depends on the rank that
# runs the script too, read from the environment that mpirun gives each rank.
import os


def setup(node):
    node.registerInPortFloat("time")
    node.registerOutPortFloat("red")
    state = {"frame": 0}

    def evaluate():
        rank = int(os.environ.get("OMPI_COMM_WORLD_RANK", "0"))
        frame = state["frame"]
        node.setOutPortValue("red", 0.125 * frame + (0.25 * rank if frame >= 5 else 0.0))
        state["frame"] += 1

    node.registerEvalCallback(evaluate)


setup(dfnNode)
