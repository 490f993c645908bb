# Does not compile, so nothing of it runs.
print("never printed")
def evaluate(:
    pass
