unit Main;

{ Entry of the sample program. }

interface

procedure Run;

implementation

uses Helpers, Texts;

procedure Run;
var
  I: Integer;
begin
  for I := 1 to 3 do
    WriteLn(Greeting, Twice(I));
end;

end.
