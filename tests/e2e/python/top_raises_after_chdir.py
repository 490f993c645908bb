import os

os.chdir("/")
raise ValueError("at the top after chdir")
