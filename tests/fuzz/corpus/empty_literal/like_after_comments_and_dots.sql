select 1.x'a', a.x'00', 1e5.like 'b', a like /* c */
-- d
 'e%' escape '!' and b Glob
'f*' and c=1.$ and "a""b"='' and [x'y]=`z'`
