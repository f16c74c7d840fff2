Update AJCL41A set QKMC='it''s ''quoted''', YQLX='' where JSDY_ID='a''''b' -- ''
and X=''and Y=1