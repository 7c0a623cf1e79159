DECLARE @I INT = 0, @T INT = 0
WHILE @I < 10
BEGIN
  SET @I += 1
  IF @I = 5 BREAK
  SET @T = @T + @I
END
SELECT @I, @T