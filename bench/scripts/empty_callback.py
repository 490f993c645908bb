# An evaluation callback that does nothing: an evaluation then costs the call alone.
def emptyCallback():
    pass


dfnNode.registerEvalCallback(emptyCallback)
