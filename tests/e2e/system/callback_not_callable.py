# Accepted here; the first evaluation fails to call it.
dfnNode.registerEvalCallback(42)
