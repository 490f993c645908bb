# Scripts cannot make nodes: the class has no Python constructor.
other = DfnNode()
