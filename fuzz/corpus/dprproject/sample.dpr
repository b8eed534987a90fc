program Sample;

{ A small project to open in the host IDE: a main unit, a unit of
  helpers and a unit of texts. }

uses
  Main in 'Main.pas',
  Helpers in 'Helpers.pas',
  Texts in 'Texts.pas';

begin
  Run;
end.
