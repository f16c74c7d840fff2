SELECT JSDY_ID FROM AJCL41A WHERE JSDY_ID LIKE 'AB%' ESCAPE '\' AND x='' -- it's
 AND "a'b"='it''s' /* 'c' */