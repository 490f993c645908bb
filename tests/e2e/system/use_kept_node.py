# The node behind "kept" (from keep_node.py) is gone: every call through it raises, and never
# reaches freed memory. The first call shows that a script can catch it.
try:
    kept.registerOutPortFloat("x")
except Exception as error:
    print(type(error).__name__)
kept.registerOutPortFloat("x")
