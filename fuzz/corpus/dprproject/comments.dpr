program P;
uses A in 'ab.pas' {F}, (* c *) B // x
, C;
begin end.
