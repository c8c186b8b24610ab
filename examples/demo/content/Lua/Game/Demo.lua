Demo = {name = "demo"}
return Demo
