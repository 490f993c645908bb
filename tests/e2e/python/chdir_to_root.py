import os

os.chdir("/")
dfnNode.registerEvalCallback(lambda: None)
