DECLARE @S VARCHAR(3) = 'abcdef'
SET @S = @S + 'x'
SELECT @S