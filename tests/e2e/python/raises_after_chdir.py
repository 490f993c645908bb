import os

os.chdir("/")


def evaluate():
    raise RuntimeError("after chdir")


dfnNode.registerEvalCallback(evaluate)
