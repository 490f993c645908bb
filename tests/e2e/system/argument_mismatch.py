# A port name must be a str: the binding refuses the call with a Python exception.
dfnNode.registerOutPortFloat(3)
