[playlist]
NumberOfEntries=2
File1=http://s1.example:8000/live
Title1=One
File2=/rel
