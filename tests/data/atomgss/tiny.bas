! a p shell of three primitives and an s shell of one with a negative coefficient; a d shell
BASIS tiny
****
o
p   0  3
           5.0000000           0.2000000
           1.2000000           0.5000000
           0.3000000           0.6000000
s   0  1
           0.8000000          -0.7000000
d   0  2
           1.1000000           0.4000000
           0.4000000           0.7000000
****
h
s   0  1
           0.5000000           1.0000000
****
