where a like 'x!_%' escape '!' and b = escapes 'c' and d escape
/**/ '!' or e.escape 'f'