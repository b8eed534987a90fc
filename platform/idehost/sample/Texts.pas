unit Texts;

{ Texts of the sample program. }

interface

const
  Greeting = 'Hello from the sample: ';

implementation

end.
