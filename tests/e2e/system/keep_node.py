kept = dfnNode
