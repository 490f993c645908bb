import sys


def evaluate():
    sys.exit(3)


dfnNode.registerEvalCallback(evaluate)
